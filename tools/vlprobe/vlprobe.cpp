// vlprobe: a command-line peer of the talk server. It logs in with a name, prints everything that
// arrives in readable form, sends chat and private messages typed on its input and keeps itself
// alive with status packets. Chat goes out as "sender\0text\0", a private message as
// "recipient\0sender\0text\0"; what arrives in that shape is printed as such, anything else in
// escaped bytes.
#include "TalkWire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int STATUS_INTERVAL_MS = 30000;   // well inside the server's idle limit

// The two state bytes are not set from the command line. They go out with the login as zeros,
// change through /status, and are repeated by every periodic status packet.
struct Options {
    std::string host = "127.0.0.1";
    uint16_t port = CLIENT_PORT;
    std::string name;
    bool showKeepAlives = false;
    uint8_t state1 = 0;
    uint8_t state2 = 0;
};

void usage()
{
    std::fprintf(stderr,
        "usage: vlprobe [-h host] [-p port] [-k] name\n"
        "  -k  print keep-alives too\n"
        "Input: a line is a chat; \"/msg name text\" writes privately; \"/status a b\" sets the two\n"
        "state bytes; \"/quit\" logs out.\n");
}

// Fails on an unknown option, an option without its value, a second name or no name at all.
// Options may stand before or after the name, and a repeated one takes the last value.
bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "-h" || argument == "-p") && i + 1 < argc) {
            const char* value = argv[++i];
            if (argument == "-h")
                options.host = value;
            else
                options.port = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
        } else if (argument == "-k") {
            options.showKeepAlives = true;
        } else if (!argument.empty() && argument[0] != '-' && options.name.empty()) {
            options.name = argument;
        } else {
            return false;
        }
    }
    return !options.name.empty();
}

// Peer text with control characters and non-ASCII bytes escaped, so nothing drives the terminal.
std::string printable(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // char may be signed; without the cast a byte such as 0xe9 would be widened to a negative
        // number and printed with leading f digits. An escape character comes out as the four
        // characters \x1b, which fit the buffer with their terminator.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// The zero-terminated strings a payload consists of; false when it is not exactly that.
bool splitStrings(std::span<const uint8_t> payload, std::vector<std::string_view>& strings)
{
    // The views point into the payload and are valid only as long as it is. "ann\0hi\0" gives two
    // strings and start ends at 7, the payload's size; without the last zero start stays at 4 of 6
    // and the result is false. Two zeros in a row give an empty string, which counts. After a
    // failure the vector may still hold the pieces found so far.
    strings.clear();
    size_t start = 0;
    for (size_t i = 0; i < payload.size(); ++i) {
        if (payload[i] != 0)
            continue;
        strings.emplace_back(reinterpret_cast<const char*>(payload.data()) + start, i - start);
        start = i + 1;
    }
    return start == payload.size() && !strings.empty();
}

// Fallback for payloads that splitStrings turns down; the zeros between strings show up as \x00.
std::string bytesText(std::span<const uint8_t> payload)
{
    return printable(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

// Looks up IPv4 addresses only and tries just the first one found. The caller owns the socket
// returned; -1 means failure.
int connectTo(const Options& options)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options.port);
    if (getaddrinfo(options.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        std::fprintf(stderr, "vlprobe: cannot resolve %s\n", options.host.c_str());
        return -1;
    }
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket >= 0 && ::connect(socket, found->ai_addr, found->ai_addrlen) != 0) {
        // The message is printed before the socket is closed because close may change errno.
        std::fprintf(stderr, "vlprobe: cannot connect to %s:%u: %s\n", options.host.c_str(), options.port,
            std::strerror(errno));
        ::close(socket);
        freeaddrinfo(found);
        return -1;
    }
    freeaddrinfo(found);
    const int noDelay = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return socket;
}

// Builds header and payload as one block and repeats send until all of it is accepted, since a
// single call may take only part. The length in the header leaves out the header itself.
bool sendPacket(int socket, uint8_t type, const std::vector<uint8_t>& payload = {})
{
    std::vector<uint8_t> bytes(TALK_HEADER_SIZE);
    WireEncodeHeader(
        { type, 0, static_cast<uint32_t>(payload.size()) }, std::span<uint8_t, TALK_HEADER_SIZE>(bytes));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the program; this way the call fails and false is returned.
        const ssize_t count = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += static_cast<size_t>(count);
    }
    return true;
}

// Adds the terminating zero that splitStrings looks for on the receiving side, so an empty text
// still takes one byte.
void appendString(std::vector<uint8_t>& payload, std::string_view text)
{
    payload.insert(payload.end(), text.begin(), text.end());
    payload.push_back(0);
}

bool sendLogin(int socket, const Options& options)
{
    // The record is filled in memory first and then encoded into a buffer of exactly the wire
    // size; fields not set here keep their initial values.
    LoginRecord login {};
    TalkSetField(login.name, options.name);
    TalkSetField(login.text1, "vlprobe");
    login.state1 = options.state1;
    login.state2 = options.state2;
    std::vector<uint8_t> payload(LOGIN_RECORD_SIZE);
    TalkEncodeLogin(login, std::span<uint8_t, LOGIN_RECORD_SIZE>(payload));
    return sendPacket(socket, TP_LOGIN, payload);
}

// Every text comes from another user by way of the server, so each goes through printable. The
// temporary strings live until printf returns, which keeps the c_str pointers valid.
void printPerson(const PersonRecord& person)
{
    std::printf("+ %s (%s) text1=\"%s\" text2=\"%s\" attr1=%u attr2=%u state=%u,%u text3=\"%s\"\n",
        printable(person.name).c_str(), printable(person.address).c_str(), printable(person.text1).c_str(),
        printable(person.text2).c_str(), person.attr1, person.attr2, person.state1, person.state2,
        printable(person.text3).c_str());
}

// Prints one packet; false when the server ends the conversation with it.
bool printPacket(const TalkPacket& packet, const Options& options)
{
    // Both the payload and the strings split from it are views into the packet, so nothing here
    // may outlive the call.
    const std::span<const uint8_t> payload = packet.bytes();
    std::vector<std::string_view> strings;
    switch (packet.type) {
    case TP_VERSION_OK: std::printf("* version accepted\n"); return true;
    case TP_VERSION_BAD: std::printf("* version refused\n"); return false;
    case TP_NAME_IN_USE: std::printf("* the name is in use from another address\n"); return false;
    case TP_SHUTDOWN: std::printf("* the server is shutting down\n"); return false;
    case TP_KEEPALIVE:
        if (options.showKeepAlives)
            std::printf(". keep-alive\n");
        return true;
    case TP_LOGIN_REPORT: {
        // A login report that cannot be decoded is still mentioned with its length, whereas
        // undecodable logout and update reports are passed over silently.
        PersonRecord person;
        if (TalkDecodePerson(payload, person))
            printPerson(person);
        else
            std::printf("? login report of %u bytes\n", packet.length);
        return true;
    }
    case TP_LOGOUT_REPORT: {
        char name[TALK_NAME_SIZE];
        if (TalkDecodeLogout(payload, name))
            std::printf("- %s\n", printable(name).c_str());
        return true;
    }
    case TP_UPDATE_REPORT: {
        UpdateReport update;
        if (TalkDecodeUpdate(payload, update))
            std::printf("~ %s state=%u,%u\n", printable(update.name).c_str(), update.state1, update.state2);
        return true;
    }
    case TP_NOTICE:
        // A notice may hold one or more strings, of which the first is shown; any other shape is
        // printed as escaped bytes.
        std::printf("! %s\n",
            splitStrings(payload, strings) ? printable(strings[0]).c_str() : bytesText(payload).c_str());
        return true;
    case TP_CHAT:
        if (splitStrings(payload, strings) && strings.size() == 2)
            std::printf("<%s> %s\n", printable(strings[0]).c_str(), printable(strings[1]).c_str());
        else
            std::printf("<?> %s\n", bytesText(payload).c_str());
        return true;
    case TP_PRIVATE:
        // The recipient comes first on the wire but the sender is printed first, hence the order
        // 1, 0, 2.
        if (splitStrings(payload, strings) && strings.size() == 3)
            std::printf("[%s -> %s] %s\n", printable(strings[1]).c_str(), printable(strings[0]).c_str(),
                printable(strings[2]).c_str());
        else
            std::printf("[?] %s\n", bytesText(payload).c_str());
        return true;
    }
    // An unknown type does not end the session; its payload has already been read, so the next
    // packet starts in the right place.
    std::printf("? packet type %u, %u bytes\n", packet.type, packet.length);
    return true;
}

// Handles one input line; false when the user asked to leave.
bool handleInput(int socket, const std::string& line, Options& options)
{
    std::vector<uint8_t> payload;
    // The result of the logout is ignored, as the program leaves in any case.
    if (line == "/quit") {
        sendPacket(socket, TP_LOGOUT);
        return false;
    }
    if (line.rfind("/msg ", 0) == 0) {
        // The search starts behind the five characters of "/msg ". In "/msg bob hi there" it finds
        // position 8, so the name is the three characters from 5 and the text starts at 9. The
        // text may contain spaces, the name may not.
        const size_t space = line.find(' ', 5);
        if (space == std::string::npos) {
            std::fprintf(stderr, "vlprobe: /msg name text\n");
            return true;
        }
        appendString(payload, line.substr(5, space - 5));
        appendString(payload, options.name);
        appendString(payload, line.substr(space + 1));
        return sendPacket(socket, TP_PRIVATE, payload);
    }
    if (line.rfind("/status ", 0) == 0) {
        unsigned first = 0, second = 0;
        // The range is checked while the numbers are still unsigned ints; narrowed first, 256
        // would pass as 0. A mistyped command only prints the hint and returns true, so the
        // session goes on.
        if (std::sscanf(line.c_str() + 8, "%u %u", &first, &second) != 2 || first > 255 || second > 255) {
            std::fprintf(stderr, "vlprobe: /status a b (0-255 each)\n");
            return true;
        }
        // Kept in the options so that the periodic status packets repeat the new values and not
        // the old ones.
        options.state1 = static_cast<uint8_t>(first);
        options.state2 = static_cast<uint8_t>(second);
        return sendPacket(socket, TP_STATUS, { options.state1, options.state2 });
    }
    // Lines that match no command go out as chat, including "/msg" without a space after it. A
    // failed send returns false and ends the session just as /quit does.
    appendString(payload, options.name);
    appendString(payload, line);
    return sendPacket(socket, TP_CHAT, payload);
}

// The steady clock does not jump when the system time is set, so the status interval stays even.
// Only differences between its values mean anything.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}   // namespace

// Logs in and then serves three things from one thread: the status timer, the socket and the typed
// input. Returns 0 when the user or the server ends the session, 1 on a failure and 2 for a bad
// command line.
int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        return 2;
    }
    const int socket = connectTo(options);
    if (socket < 0)
        return 1;
    // Line buffering makes each message appear at once even when the output goes to a pipe or a
    // file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf(
        "* connected to %s:%u as %s\n", options.host.c_str(), options.port, printable(options.name).c_str());
    if (!sendPacket(socket, TP_HELLO, { CLIENT_VERSION.major, CLIENT_VERSION.minor, CLIENT_VERSION.revision })
        || !sendLogin(socket, options) || !sendPacket(socket, TP_PRIVATE_ON)) {
        std::fprintf(stderr, "vlprobe: the server closed the connection\n");
        return 1;
    }
    TalkPacketReader reader;
    std::string input;
    bool inputOpen = true;
    int64_t nextStatus = nowMs() + STATUS_INTERVAL_MS;
    for (;;) {
        pollfd entries[2] = { { socket, POLLIN, 0 }, { STDIN_FILENO, POLLIN, 0 } };
        // poll sleeps no longer than until the next status is due. The lower bound matters because
        // a negative timeout means waiting without end: 50 ms overdue must give 0, not -50.
        const int wait = static_cast<int>(std::max<int64_t>(0, nextStatus - nowMs()));
        // Once input has ended only the socket is polled, since a descriptor at end of file is
        // reported ready every time and the loop would spin. After an interrupting signal the pass
        // goes on with both revents still zero.
        if (poll(entries, inputOpen ? 2 : 1, wait) < 0 && errno != EINTR)
            return 1;
        if (nowMs() >= nextStatus) {
            // A failure here is left for the recv below to notice.
            sendPacket(socket, TP_STATUS, { options.state1, options.state2 });
            nextStatus = nowMs() + STATUS_INTERVAL_MS;
        }
        // Tests for any event, not just POLLIN, so that a hang-up or an error also reaches recv
        // and ends the loop.
        if (entries[0].revents) {
            // The reader says where the next bytes go and is then told how many came, so a packet
            // may arrive over several passes. It is taken only when the outcome is Complete.
            const std::span<uint8_t> wanted = reader.wanted();
            const ssize_t count = ::recv(socket, wanted.data(), wanted.size(), 0);
            if (count <= 0) {
                std::printf("* connection closed\n");
                return 0;
            }
            const TalkReadOutcome outcome = reader.received(static_cast<size_t>(count));
            if (outcome == TalkReadOutcome::TooLong || outcome == TalkReadOutcome::NoMemory) {
                std::printf("* a packet too large to take; leaving\n");
                return 1;
            }
            if (outcome == TalkReadOutcome::Complete && !printPacket(reader.take(), options))
                return 0;
        }
        if (inputOpen && entries[1].revents) {
            char chunk[4096];
            const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (count <= 0) {
                inputOpen = false;   // end of input: keep listening until the server ends it
                continue;
            }
            // A read may stop in the middle of a line, so the rest waits in input for the next
            // one: "hel" followed by "lo\nbye" yields the line "hello" and keeps "bye".
            input.append(chunk, static_cast<size_t>(count));
            size_t end;
            while ((end = input.find('\n')) != std::string::npos) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                if (!line.empty() && !handleInput(socket, line, options))
                    return 0;
            }
        }
    }
}
