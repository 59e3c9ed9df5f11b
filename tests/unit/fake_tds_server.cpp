#include "fake_tds_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace pendrel::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kPreLogin = 0x12;
constexpr std::uint8_t kLogin7 = 0x10;
constexpr std::uint8_t kTabularResult = 0x04;
constexpr int kPollMs = 50;
constexpr int kPatienceMs = 20000;

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int BoundSocket(int type, std::uint16_t port, std::uint16_t& boundPort) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address = Loopback(port);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    boundPort = ntohs(address.sin_port);
    return fd;
}

bool WaitReadable(int fd, const std::stop_token& stop, int patienceMs) {
    for (int waited = 0; waited < patienceMs && !stop.stop_requested(); waited += kPollMs) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, kPollMs) > 0) return true;
    }
    return false;
}

bool ReadExactly(int fd, std::uint8_t* out, std::size_t size, const std::stop_token& stop) {
    while (size > 0) {
        if (!WaitReadable(fd, stop, kPatienceMs)) return false;
        const ssize_t n = ::recv(fd, out, size, 0);
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// One message: the payloads of its packets up to the end-of-message mark.
std::optional<std::pair<std::uint8_t, Bytes>> ReadMessage(int fd, const std::stop_token& stop) {
    Bytes payload;
    std::uint8_t type = 0;
    for (;;) {
        std::uint8_t header[8];
        if (!ReadExactly(fd, header, sizeof header, stop)) return std::nullopt;
        type = header[0];
        const std::size_t length = (static_cast<std::size_t>(header[2]) << 8) | header[3];
        if (length < sizeof header) return std::nullopt;
        const std::size_t at = payload.size();
        payload.resize(at + length - sizeof header);
        if (!ReadExactly(fd, payload.data() + at, length - sizeof header, stop)) return std::nullopt;
        if ((header[1] & 0x01) != 0) return std::make_pair(type, std::move(payload));
    }
}

void SendMessage(int fd, std::uint8_t type, const Bytes& payload) {
    Bytes packet = {type, 0x01, static_cast<std::uint8_t>((payload.size() + 8) >> 8),
                    static_cast<std::uint8_t>(payload.size() + 8), 0, 0, 1, 0};
    packet.insert(packet.end(), payload.begin(), payload.end());
    std::size_t sent = 0;
    while (sent < packet.size()) {
        const ssize_t n = ::send(fd, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

void Put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(Bytes& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutText(Bytes& out, std::u16string_view text) {
    for (char16_t c : text) Put16(out, c);
}

std::uint32_t Get16(const Bytes& in, std::size_t at) {
    return at + 2 <= in.size() ? static_cast<std::uint32_t>(in[at] | (in[at + 1] << 8)) : 0;
}

// The pre-login answer: a version, and no encryption.
Bytes PreLoginAnswer() {
    return {0x00, 0x00, 0x0B, 0x00, 0x06,  // VERSION at 11, 6 bytes
            0x01, 0x00, 0x11, 0x00, 0x01,  // ENCRYPTION at 17, 1 byte
            0xFF,
            0x0F, 0x00, 0x07, 0xD0, 0x00, 0x00,  // 15.0.2000
            0x02};                               // encryption not supported
}

std::u16string LoginText(const Bytes& login, std::size_t field, bool password) {
    const std::size_t offset = Get16(login, field);
    const std::size_t characters = Get16(login, field + 2);
    std::u16string text;
    for (std::size_t i = 0; i < characters && offset + 2 * i + 1 < login.size(); ++i) {
        std::uint8_t low = login[offset + 2 * i];
        std::uint8_t high = login[offset + 2 * i + 1];
        if (password) {
            // Each byte went out with its nibbles swapped and XOR A5.
            auto plain = [](std::uint8_t b) {
                b ^= 0xA5;
                return static_cast<std::uint8_t>((b << 4) | (b >> 4));
            };
            low = plain(low);
            high = plain(high);
        }
        text.push_back(static_cast<char16_t>(low | (high << 8)));
    }
    return text;
}

TdsLogin ReadLogin(const Bytes& login) {
    TdsLogin result;
    if (login.size() < 94) return result;
    result.integratedSecurity = (login[25] & 0x80) != 0;
    result.userName = LoginText(login, 40, false);
    result.password = LoginText(login, 44, true);
    result.appName = LoginText(login, 48, false);
    result.database = LoginText(login, 68, false);
    return result;
}

// Version 7.2 and later widen the line number and the row count.
bool Tds72OrLater(const Bytes& login) {
    if (login.size() < 8) return false;
    return std::max(login[4], login[7]) >= 0x72;
}

Bytes LoginRefusal(const TdsLogin& login, bool wide) {
    const std::u16string message = u"Login failed for user '" + login.userName + u"'.";
    const std::u16string server = u"FAKE";
    Bytes body;
    Put32(body, 18456);
    body.push_back(1);   // state
    body.push_back(14);  // class
    Put16(body, static_cast<std::uint32_t>(message.size()));
    PutText(body, message);
    body.push_back(static_cast<std::uint8_t>(server.size()));
    PutText(body, server);
    body.push_back(0);  // no procedure
    if (wide) Put32(body, 1);
    else Put16(body, 1);

    Bytes answer = {0xAA};
    Put16(answer, static_cast<std::uint32_t>(body.size()));
    answer.insert(answer.end(), body.begin(), body.end());
    answer.push_back(0xFD);
    Put16(answer, 0x0002);  // done, with an error
    Put16(answer, 0);
    Put32(answer, 0);
    if (wide) Put32(answer, 0);
    return answer;
}

}  // namespace

FakeTdsServer::FakeTdsServer() {
    listener_ = BoundSocket(SOCK_STREAM, 0, port_);
    if (listener_ >= 0 && ::listen(listener_, 8) != 0) {
        ::close(listener_);
        listener_ = -1;
    }
    if (listener_ < 0) return;
    thread_ = std::jthread([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            if (!WaitReadable(listener_, stop, kPollMs)) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            for (;;) {
                auto message = ReadMessage(client, stop);
                if (!message) break;
                if (message->first == kPreLogin) {
                    {
                        const std::lock_guard lock(mutex_);
                        ++preLogins_;
                    }
                    SendMessage(client, kTabularResult, PreLoginAnswer());
                } else if (message->first == kLogin7) {
                    const TdsLogin login = ReadLogin(message->second);
                    {
                        const std::lock_guard lock(mutex_);
                        logins_.push_back(login);
                    }
                    SendMessage(client, kTabularResult, LoginRefusal(login, Tds72OrLater(message->second)));
                } else {
                    break;
                }
            }
            ::close(client);
        }
    });
}

FakeTdsServer::~FakeTdsServer() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    if (listener_ >= 0) ::close(listener_);
}

int FakeTdsServer::preLogins() const {
    const std::lock_guard lock(mutex_);
    return preLogins_;
}

std::vector<TdsLogin> FakeTdsServer::logins() const {
    const std::lock_guard lock(mutex_);
    return logins_;
}

FakeBrowserService::FakeBrowserService(std::uint16_t instancePort) : instancePort_(instancePort) {
    std::uint16_t bound = 0;
    socket_ = BoundSocket(SOCK_DGRAM, 1434, bound);
    if (socket_ < 0) return;
    thread_ = std::jthread([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            if (!WaitReadable(socket_, stop, kPollMs)) continue;
            std::uint8_t request[512];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(socket_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from),
                                         &fromLength);
            // A unicast request for one instance: 04, then the instance name.
            if (n < 2 || request[0] != 0x04) continue;
            std::string instance(reinterpret_cast<const char*>(request + 1), static_cast<std::size_t>(n - 1));
            instance.erase(std::find(instance.begin(), instance.end(), '\0'), instance.end());
            {
                const std::lock_guard lock(mutex_);
                requested_.push_back(instance);
            }
            const std::string text = "ServerName;FAKE;InstanceName;" + instance +
                                     ";IsClustered;No;Version;15.0.2000.5;tcp;" + std::to_string(instancePort_) + ";;";
            Bytes answer = {0x05};
            Put16(answer, static_cast<std::uint32_t>(text.size()));
            answer.insert(answer.end(), text.begin(), text.end());
            ::sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    });
}

FakeBrowserService::~FakeBrowserService() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    if (socket_ >= 0) ::close(socket_);
}

std::vector<std::string> FakeBrowserService::requestedInstances() const {
    const std::lock_guard lock(mutex_);
    return requested_;
}

ClosedPort::ClosedPort() { socket_ = BoundSocket(SOCK_STREAM, 0, port_); }

ClosedPort::~ClosedPort() {
    if (socket_ >= 0) ::close(socket_);
}

}  // namespace pendrel::test
