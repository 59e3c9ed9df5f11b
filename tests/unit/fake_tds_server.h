#pragma once
// Stand-ins for a SQL Server on 127.0.0.1, enough for a real driver to log in:
// a TDS listener that answers the pre-login, reads the login packet and refuses
// the login as a server does, and a browser service that names an instance's port.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pendrel::test {

// What a client sent in its login packet.
struct TdsLogin {
    bool integratedSecurity = false;
    std::u16string userName;
    std::u16string password;
    std::u16string appName;
    std::u16string database;
};

// Refuses every login with error 18456, "Login failed for user '<user>'.".
class FakeTdsServer {
public:
    FakeTdsServer();
    ~FakeTdsServer();
    FakeTdsServer(const FakeTdsServer&) = delete;
    FakeTdsServer& operator=(const FakeTdsServer&) = delete;

    bool listening() const { return listener_ >= 0; }
    std::uint16_t port() const { return port_; }
    // Pre-login packets answered: clients that reached the server.
    int preLogins() const;
    std::vector<TdsLogin> logins() const;

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    int preLogins_ = 0;
    std::vector<TdsLogin> logins_;
    std::jthread thread_;
};

// Answers instance look-ups on UDP 127.0.0.1:1434 with one instance at a TCP port.
class FakeBrowserService {
public:
    explicit FakeBrowserService(std::uint16_t instancePort);
    ~FakeBrowserService();
    FakeBrowserService(const FakeBrowserService&) = delete;
    FakeBrowserService& operator=(const FakeBrowserService&) = delete;

    // False when the port is taken: the look-up cannot be tested here.
    bool listening() const { return socket_ >= 0; }
    std::vector<std::string> requestedInstances() const;

private:
    int socket_ = -1;
    std::uint16_t instancePort_;
    mutable std::mutex mutex_;
    std::vector<std::string> requested_;
    std::jthread thread_;
};

// A port on 127.0.0.1 that is bound but not listening, so that nothing answers
// there while the object lives.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace pendrel::test
