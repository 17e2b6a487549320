#pragma once
// Italian localisation: the only supported locale is Italian (Italy).
//
//     tk::installaLocalizzazioneItaliana();   // once, after the QApplication exists
//
// Sets QLocale::setDefault(it_IT) and installs Qt's own Italian translations
// (qtbase_it.qm from QLibraryInfo::TranslationsPath, Debian package
// qt6-translations-l10n) so standard texts (context menus, file dialogs,
// QDialogButtonBox) read in Italian. Returns false when the .qm is missing
// (the locale is set all the same).
namespace tk {

bool installaLocalizzazioneItaliana();

} // namespace tk
