#pragma once

namespace telvari {

// The names Qt files the program's per-user data under: the maker, then the
// program, so that the temporary files lie in <data home>/Vorla/TELVARI/ beside
// the settings in <config home>/Vorla/TELVARI/.
void SetApplicationIdentity();

}  // namespace telvari
