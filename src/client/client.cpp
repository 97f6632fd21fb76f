// placeholder until implemented
#include "client/client.h"

namespace client {
struct Client::Http {};
Client::Client(std::string server, std::string token, std::int64_t timeout)
    : server_(std::move(server)), token_(std::move(token)), timeout_(timeout) {}
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client New(std::string server, std::string token, std::int64_t timeout) {
  return Client(std::move(server), std::move(token), timeout);
}
}  // namespace client
