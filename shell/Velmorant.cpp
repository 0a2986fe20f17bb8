// Entry of the browser.
#include "favorites/Install.h"
#include "shell/StartUp.h"

int main(int argc, char** argv) {
  velm::FeatureInstalls().append({&velm::favorites::CreateFavorites, &velm::favorites::ConnectFavorites});
  return velm::WinMain(argc, argv);
}
