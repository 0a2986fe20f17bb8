#pragma once
#include <functional>
#include <source_location>

namespace velm::test {

// Code that must run before the application object exists (custom URL
// schemes, WebEngine set-up). Register it from a static initializer:
//   static bool r = velm::test::AddBeforeApplicationHook([] { … });
// A folder's test groups share one program: a hook runs only for the group
// its file belongs to (see velm_test in cmake/Velm.cmake).
bool AddBeforeApplicationHook(std::function<void()> hook,
                              std::source_location where = std::source_location::current());

}  // namespace velm::test
