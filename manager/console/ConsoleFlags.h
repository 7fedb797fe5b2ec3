#pragma once

namespace kavrel {

// Program-wide flags of the console.
// 1 while the module editor or the module removal dialog is open.
extern int moduleDialogOpen;
// 1 while the about box is shown.
extern int aboutBoxOpen;

} // namespace kavrel
