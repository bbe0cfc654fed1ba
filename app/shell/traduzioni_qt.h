#pragma once
// Qt's own words (the file chooser's labels, the standard buttons, the text fields' menu) in the
// language of our texts, so an Italian window holds no English line from the toolkit.
namespace TraduzioniQt {

// Installs the toolkit's catalogue for the process language, when the system has it
// (qt6-translations-l10n); English needs none. Returns whether one is installed.
bool installa();

} // namespace TraduzioniQt
