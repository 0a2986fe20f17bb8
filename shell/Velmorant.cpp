// Entry of the browser.
#include "shell/StartUp.h"

int main(int argc, char** argv) { return velm::WinMain(argc, argv); }
