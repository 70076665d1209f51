// Keys and defaults of settings.ini and the key-binding actions, shared by the
// main program and the settings program.
#pragma once
