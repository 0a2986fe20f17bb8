#pragma once
// Constants and globals shared by the three programs.

// ---- Start-up globals ------------------------------------------------------

// ---- Table passwords and encrypted table access ----------------------------
