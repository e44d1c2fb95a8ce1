// sem_netlink PROGRAM [ARG...]
// Runs PROGRAM where every socket(AF_NETLINK, ...) fails with EAFNOSUPPORT,
// as it does under a systemd unit whose RestrictAddressFamilies leaves
// netlink out: a sandbox the tests can build without systemd or root.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__)
// The filter compares this value with the architecture of each system call.
constexpr unsigned arquitetura = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned arquitetura = AUDIT_ARCH_AARCH64;
#else
#error "sem_netlink knows the system call numbers of x86_64 and aarch64 only"
#endif

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sem_netlink PROGRAM [ARG...]\n");
        return 2;
    }
    // The two last numbers of a jump say how many instructions to skip when the test holds or
    // fails. The architecture is checked first because call numbers differ between architectures;
    // a mismatch kills the process. A call other than socket skips 3 and lands on the final ALLOW;
    // a socket call of another family skips 1 and lands there too.
    sock_filter filtro[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arquitetura, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAFNOSUPPORT & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog programa{static_cast<unsigned short>(sizeof filtro / sizeof filtro[0]), filtro};
    // Without no_new_privs the kernel refuses a filter from an unprivileged process.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &programa) != 0) {
        std::fprintf(stderr, "sem_netlink: cannot install the filter: %s\n", std::strerror(errno));
        return 1;
    }
    // The filter survives execv and is inherited by child processes. execv returns only on
    // failure, and it does not search PATH.
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "sem_netlink: cannot run %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
