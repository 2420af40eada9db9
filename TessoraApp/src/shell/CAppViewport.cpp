/*
 * Defines the viewport interface's destructor, its only virtual that isn't pure.
 */
#include "shell/CAppViewport.h"

CAppViewport::~CAppViewport() = default;
