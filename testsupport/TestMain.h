#pragma once
#include <functional>

namespace velm::test {

// Code that must run before the application object exists (custom URL
// schemes, WebEngine set-up). Register it from a static initializer:
//   static bool r = velm::test::AddBeforeApplicationHook([] { … });
bool AddBeforeApplicationHook(std::function<void()> hook);

}  // namespace velm::test
