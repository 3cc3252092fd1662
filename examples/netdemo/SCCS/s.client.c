/* Holds version-control text, not C source that could be compiled. */
h12345
This is version-control history and is never scanned: AF_INET sockaddr_in
