// Exchanges of one Client against a loopback server in a child process.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <string_view>

#include "client/client.h"

namespace client {
namespace {

const std::string token(40, 't');

// Reads one request (head and a body of its Content-Length) from fd; false at
// the end of the connection.
bool readRequest(int fd, std::string& pending, std::string& body) {
  char buffer[4096];
  std::size_t end;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  std::string head = pending.substr(0, end + 4);
  pending.erase(0, end + 4);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t length = 0;
  if (std::size_t at = head.find("\r\ncontent-length:"); at != std::string::npos)
    length = std::stoul(head.substr(at + 17));
  while (pending.size() < length) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  body = pending.substr(0, length);
  pending.erase(0, length);
  return true;
}

// The server: on its first connection it answers the first request, then
// reads the second request whole and closes without an answer; every later
// connection answers each request. Each request body read whole is reported
// as one byte on `report`.
[[noreturn]] void serve(int listener, int report) {
  ::alarm(30);  // never outlives a stuck test
  constexpr std::string_view ok =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
  for (int connection = 0;; ++connection) {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) ::_exit(1);
    std::string pending, body;
    for (int request = 0; readRequest(fd, pending, body); ++request) {
      if (!body.empty() && ::write(report, "B", 1) != 1) ::_exit(1);
      if (connection == 0 && request == 1) break;
      if (::write(fd, ok.data(), ok.size()) != static_cast<ssize_t>(ok.size())) break;
    }
    ::close(fd);
  }
}

TEST(client_exchange, RequestBodyIsNeverSentTwice) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t server = ::fork();
  ASSERT_GE(server, 0);
  if (server == 0) serve(listener, report[1]);
  ::close(listener);
  ::close(report[1]);

  Client c = New("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), token,
                 10'000'000'000);
  auto first = c.request("/api/first", {}, "GET", "", {}, client::Answer::JSON);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, "{}");
  // Sent on the kept connection, which the server closes after reading it:
  // the outcome is unknown, so the body must not be sent again.
  auto second = c.request("/api/second", {}, "POST", "application/json", "{\"once\":1}", client::Answer::JSON);
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  std::string reported;
  char buffer[16];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
    reported.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);

  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(),
            "request failed; verify network, certificate trust, server address, and that no "
            "redirect occurred; do not blindly retry publication");
  EXPECT_EQ(reported, "B");
}

}  // namespace
}  // namespace client
