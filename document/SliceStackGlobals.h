#pragma once
// Program-wide state of the slice stacks.

class CDIB;

// The bitmap of the most recently opened bitmap document, or null. Copied over
// the slice tiles of the 2D views; cleared when its document goes.
extern CDIB* g_pCurrentBitmap;
