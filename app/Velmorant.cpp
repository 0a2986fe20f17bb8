// Entry of the browser.
#include "app/StartUp.h"

int main(int argc, char** argv) { return velm::WinMain(argc, argv); }
