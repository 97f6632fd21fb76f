// vesk-local's help text spells the reading levels, sections and extraction
// formats by hand; they must be the ones the owning packages accept.
#include <gtest/gtest.h>

#include "common/help_text.h"
#include "common/string_stream.h"
#include "local/local.h"

namespace {

TEST(local_help, NamesTheOwningPackagesChoices) {
  testutil::StringStream out;
  testutil::StringStream err;
  ASSERT_EQ(frame::Run(local::program, {"--help"}, out, err), 0);
  EXPECT_EQ(testutil::closedOptionsAgreeWithHelp(out.text, local::program.grammar.options), 6u);
}

}  // namespace
