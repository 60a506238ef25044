// The dialog toolkit in one include: records, drawing and showing (dialog.h), the modal loop
// (dialog_run.h).
#pragma once

#include "toolkit/dialog.h"
#include "toolkit/dialog_run.h"
