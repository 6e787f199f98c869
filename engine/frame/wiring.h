// The one place where the run fills the pointer tables of the layers below it with the
// routines of the layers above them (engine/frame/wiring.cpp). Each table starts at
// stand-ins that fail cleanly, so a lower layer links and tests without the upper ones.
#pragma once

// Installs every upper-layer routine in its table, once per process; a slot a test has
// already pointed at a double keeps it. eng_create calls it.
void eng_wire_layers();
