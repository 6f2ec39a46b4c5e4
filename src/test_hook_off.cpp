// The shipped program's test hook: it does nothing.
#include "test_hook.hpp"

namespace kelvor {

void RunTestHook(HookPoint) {}

}  // namespace kelvor
