/* portcheck.c: a small program with calls that will not port as they are.
 * scripts/demo runs it under abihost to show the reports. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

static void on_signal(int sig) { (void)sig; }

int main(void)
{
    struct sigaction act = {0};
    int fd;

    umask(01022);                              /* sticky bit in a umask */
    fd = open("/etc/hostname", O_RDONLY);      /* a file of the system's own */
    if (fd >= 0)
        close(fd);
    close(socket(AF_UNSPEC, SOCK_STREAM, 0));  /* no address family */
    ioctl(1, 0x7777, 0);                       /* a request nobody defines */
    act.sa_handler = on_signal;
    sigaction(SIGUSR1, &act, NULL);            /* interrupted calls not restarted */
    printf("portcheck ran to the end\n");
    return 0;
}
