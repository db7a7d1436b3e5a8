// Registers the compiled-in resource collections (pictures, style sheet, translations).
#pragma once

// Registers every resource collection of the program. The collections live in a static
// library, so nothing pulls them in unless this is called once before the first resource
// path is used (main and the tests call it). Calling it again is harmless.
void initVexiloResources();
