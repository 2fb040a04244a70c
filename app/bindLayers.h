// The program's whole start-up wiring, in one place: every library that
// fills the tables of the layers below it, or lists commands, settings and
// back ends, has one bind function, and BindLayers calls them bottom layer
// first. Tests call only the binds they need.
//
// Usage: BindLayers();   // first thing in the program's main
#pragma once

// Binds every library of the program, in layer order. Calling it again
// changes nothing.
void BindLayers();
