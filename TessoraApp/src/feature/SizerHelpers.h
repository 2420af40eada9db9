#pragma once

class wxBoxSizer;
class wxSizer;
class wxWindow;

// Reparents to container every window the sizer holds, also inside nested
// sizers at any depth, in item order; spacers are skipped. The containers
// call it before they take a sizer made with another parent.
void ReparentSizerWindows(wxSizer* sizer, wxWindow* container);

// A spacer of size along the sizer's orientation (0 x size in a vertical
// sizer, size x 0 in a horizontal one).
void AddSpacerAlong(wxBoxSizer* sizer, int size);
