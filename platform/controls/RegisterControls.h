#pragma once

// Registers every control class of this module in the class registry, so
// that the form reader can create them by name. Idempotent. Called by
// TApplication::Initialize: a registration from a static initialiser in a
// library could be dropped by the linker.
void RegisterControlClasses();
