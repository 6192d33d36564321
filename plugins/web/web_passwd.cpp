// tazu-web-passwd: reads a password (from the terminal without echo, or one
// line of standard input) and prints its Argon2id hash for web.cfg:
//     password_hash $argon2id$v=19$m=...
#include <cstdio>
#include <cstring>
#include <string>

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

// Only the finished line goes to standard output; the prompt and the errors go to standard error,
// so the output can be redirected straight into a file.
int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: tazu-web-passwd < password-file\n"
                    "Prints the line \"password_hash HASH\" for web.cfg; on a terminal it asks for the password.\n");
        return 0;
    }
    if (sodium_init() < 0) {
        std::fprintf(stderr, "tazu-web-passwd: libsodium could not be initialised\n");
        return 1;
    }
    bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "Password: ");
        tcgetattr(STDIN_FILENO, &saved);
        // The change is made on a copy, so the saved settings can be put back exactly.
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    char line[1024] = {};
    bool read = std::fgets(line, sizeof line, stdin) != nullptr;
    // Echo is restored before the input is judged, so a failed read does not leave the terminal
    // silent. The newline stands in for the Enter that was not echoed.
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    // Cuts at the first CR or LF, so "abc\r\n" has length 3; a failed read counts as empty.
    size_t length = read ? std::strcspn(line, "\r\n") : 0;
    if (length == 0) {
        std::fprintf(stderr, "tazu-web-passwd: no password given\n");
        return 1;
    }
    char hash[crypto_pwhash_STRBYTES];
    int result = crypto_pwhash_str(hash, line, length, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                   crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // Wiped before the result is checked, so both outcomes pass through it.
    sodium_memzero(line, sizeof line);
    if (result != 0) {
        std::fprintf(stderr, "tazu-web-passwd: out of memory while hashing\n");
        return 1;
    }
    std::printf("password_hash %s\n", hash);
    return 0;
}
