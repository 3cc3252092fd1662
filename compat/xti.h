/*
 * Gives C and C++ callers the structures and prototypes needed to compile transport-interface
 * calls, with no definitions behind them. The request structures describe their data through
 * netbuf members, which point to buffers instead of holding the bytes.
 */
#pragma once
// The X/Open transport interface and the X/Open socket entry points, which
// glibc does not have.
#include <sys/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

struct netbuf {
  unsigned int maxlen;
  unsigned int len;
  char* buf;
};

struct t_bind {
  struct netbuf addr;
  unsigned int qlen;
};

struct t_call {
  struct netbuf addr;
  struct netbuf opt;
  struct netbuf udata;
  int sequence;
};

struct t_unitdata {
  struct netbuf addr;
  struct netbuf opt;
  struct netbuf udata;
};

// Not interchangeable with struct iovec, whose iov_len is a size_t; an array of one must be
// converted element by element, and a length above UINT_MAX does not fit.
struct t_iovec {
  void* iov_base;
  unsigned int iov_len;
};

int t_bind(int fd, const struct t_bind* req, struct t_bind* ret);
int t_accept(int fd, int resfd, const struct t_call* call);
int t_connect(int fd, const struct t_call* sndcall, struct t_call* rcvcall);
int t_snddis(int fd, const struct t_call* call);
int t_sndudata(int fd, const struct t_unitdata* unitdata);
int t_sndvudata(int fd, const struct t_unitdata* unitdata, struct t_iovec* iov, unsigned int iovcount);

int __xnet_socket(int domain, int type, int protocol);
int __xnet_bind(int fd, const struct sockaddr* addr, socklen_t len);
int __xnet_connect(int fd, const struct sockaddr* addr, socklen_t len);
ssize_t __xnet_sendto(int fd, const void* buf, size_t len, int flags, const struct sockaddr* to, socklen_t tolen);

#ifdef __cplusplus
}
#endif
