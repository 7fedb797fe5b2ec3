#pragma once

#include <QString>

namespace ostrim::res {

// The wizard's string table: the text of entry `id`, empty when there is none.
QString loadString(int id);

} // namespace ostrim::res
