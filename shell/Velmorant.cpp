// Entry of the browser.
#include "pagetools/Install.h"
#include "shell/StartUp.h"

int main(int argc, char** argv) {
  velm::pagetools::RegisterWithStart();
  return velm::WinMain(argc, argv);
}
