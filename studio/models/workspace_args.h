#pragma once

#include "models/project.h"

namespace Velmora {

/// What the workspace route is opened with.
struct WorkspaceArgs {
    VelmoraProject project;
    bool design = false; // have the AI design the database once the workspace is ready (no tables yet)
    bool seed = false; // fill the database with sample rows after the first schema apply
};

} // namespace Velmora
