// The module's one user-visible error: the map file could not be written.
#pragma once

// Windows: a modal warning box that blocks until dismissed. Elsewhere: the same text on stderr.
void warnUnableToCreateFile();
