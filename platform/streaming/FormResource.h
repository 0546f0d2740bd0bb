#pragma once

#include "Component.h"

// Finds the "FORMDATA" entry registered under Instance's class name and reads
// it into Instance. Returns false (and changes nothing) when there is no such
// entry; raises EReadError when the entry cannot be read.
bool InitResourceComponent(TComponent& Instance);
