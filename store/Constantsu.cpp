#include "store/Constantsu.h"

// ---- Start-up globals ------------------------------------------------------

// ---- Table passwords and encrypted table access ----------------------------
