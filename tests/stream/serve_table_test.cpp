// quarvel-cli completes serve's options from its helper table: the table
// holds what the helper program's parser declares.
#include "tests/cli/helper_options.h"

namespace quarvel::cli {
namespace {

TEST(ServeTable, HelperTableHasItsOptions) { expectHelperTableHasItsOptions("serve"); }

}  // namespace
}  // namespace quarvel::cli
