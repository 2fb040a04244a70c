// The program's state report for the app runs (testReport.cpp says what it
// writes and when).
//
// Usage: BindTestReport();   // from BindLayers
#pragma once

// Fills the game hook table's report tick and the message line's hold test,
// and times the drawn frames.
void BindTestReport();
