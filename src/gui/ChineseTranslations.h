// Qt's own texts in Chinese: the standard buttons ("确定"), the file dialogs'
// labels and columns, and dates in Chinese form. Loaded before the first
// window, whether or not the browser engine loads later.
#pragma once

namespace tovanu {

// Needs the application object; later calls do nothing. False when Qt's
// Chinese translations are not installed (the texts stay English).
bool LoadChineseTranslations();

}  // namespace tovanu
