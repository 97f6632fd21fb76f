// The checks of a service answer's headers.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "client/response.h"

namespace client {
namespace {

TEST(client_response, MediaTypeJSONTypes) {
  for (std::string_view accepted :
       {"application/json", "application/json; charset=utf-8", "Application/JSON",
        "application/vnd.example+json", "application/problem+json;charset=\"utf-8\"",
        " application/json ", "application/json;", "APPLICATION/LD+JSON; a=b; c=\"d;e\""}) {
    EXPECT_TRUE(isJSONMediaType(accepted)) << accepted;
  }
  for (std::string_view refused :
       {"", "text/json", "text/html", "application/json-seq", "application/jsonx",
        "application", "application/", "/json", "+json", "application/+json x",
        "application/json; charset", "application/json; =utf-8", "application/json x",
        "application/json; charset=\"utf-8", "application json", "application/json, text/html"}) {
    EXPECT_FALSE(isJSONMediaType(refused)) << refused;
  }
}

}  // namespace
}  // namespace client
