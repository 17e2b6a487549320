#pragma once
// The system's open dialog, through the file-selection plug-in.
//
//     QCoro::Task<QStringList> scelta = SceltaFile::scegliImmagini();
//     const QStringList percorsi = co_await scelta;   // empty: cancelled or failed
#include "toolkit/esito.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

class SceltaFile
{
public:
    SceltaFile() = delete;

    // Several files, one group "File supportati" (or `gruppo` of `estensioni`); the chosen
    // paths (empty when cancelled or failed, the cause on the console).
    static QCoro::Task<QStringList> scegliFile(QString titolo = {}, QString gruppo = {}, QStringList estensioni = {});
    // Pictures only: the group "Immagini supportate" (jpg, jpeg, png).
    static QCoro::Task<QStringList> scegliImmagini();
    // One file: the first path chosen, "" when cancelled; a channel failure as its error.
    static QCoro::Task<tk::Esito<QString>> scegliUnFile(QString titolo, QString gruppo, QStringList estensioni);
};
