// File selection through the system's dialog.
//   openFiles {titolo, gruppi: [{etichetta, estensioni: ["jpg", ...]}]} -> list of paths
//             (empty when cancelled); each extension matches in lower and upper case
//   openFile  {titolo} -> one path without a type filter ("" when cancelled)
//   saveFile  {titolo, nomeSuggerito} -> the path to write, without a type filter
//             ("" when cancelled); the dialog asks before replacing a file
// Every dialog opens in the user's documents folder (the home folder when there
// is none), never in the program's working folder; a bare suggested name is
// proposed there.
#include "plugins/registrazione.h"
#include "toolkit/engine.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace {

QString cartellaDocumenti()
{
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !d.isEmpty() && QDir(d).exists() ? d : QDir::homePath();
}

QString percorsoIniziale(const QString &nomeSuggerito)
{
    if (nomeSuggerito.isEmpty() || QDir::isAbsolutePath(nomeSuggerito))
        return nomeSuggerito.isEmpty() ? cartellaDocumenti() : nomeSuggerito;
    return QDir(cartellaDocumenti()).filePath(nomeSuggerito);
}

QCoro::Task<tk::RisultatoCanale> gestisci(const QString &metodo, const QVariantMap &argomenti)
{
    const QString titolo = argomenti.value(QStringLiteral("titolo")).toString();
    if (metodo == QLatin1String("openFile"))
        co_return tk::RisultatoCanale::successo(QFileDialog::getOpenFileName(nullptr, titolo, cartellaDocumenti()));
    if (metodo == QLatin1String("saveFile"))
        co_return tk::RisultatoCanale::successo(QFileDialog::getSaveFileName(
            nullptr, titolo, percorsoIniziale(argomenti.value(QStringLiteral("nomeSuggerito")).toString())));
    if (metodo != QLatin1String("openFiles"))
        co_return tk::RisultatoCanale::fallimento(QStringLiteral("Metodo non supportato: ") + metodo);
    QStringList filtri;
    for (const QVariant &g : argomenti.value(QStringLiteral("gruppi")).toList()) {
        const QVariantMap gruppo = g.toMap();
        QStringList modelli;
        for (const QString &e : gruppo.value(QStringLiteral("estensioni")).toStringList())
            modelli << QStringLiteral("*.") + e.toLower() << QStringLiteral("*.") + e.toUpper();
        filtri << gruppo.value(QStringLiteral("etichetta")).toString() + QStringLiteral(" (") +
                      modelli.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    const QStringList scelti = QFileDialog::getOpenFileNames(nullptr, argomenti.value(QStringLiteral("titolo")).toString(),
                                                             cartellaDocumenti(), filtri.join(QStringLiteral(";;")));
    co_return tk::RisultatoCanale::successo(scelti);
}

} // namespace

extern "C" void SxFileSelectorPluginRegister(SxPluginRegistrarRef registrar)
{
    if (tk::RegistrarPlugin *r = tk::registrarDa(registrar))
        r->impostaGestore(QStringLiteral("saettix/file_selector"), gestisci);
}
