#pragma once
// The Lite home's backups (the files through FileAllenamentiLite): "Esporta Backup"
// writes the trainings to a file the user chooses; "Importa Dati" restores them from
// such a file or from the old version's pasted text. An import is read and checked
// whole before it replaces the list, and it never touches the identity.
//
//     m_backup = new BackupLite(this, m_dati);   // the Lite page: guards and dialogs
//     connect(m_backup, &BackupLite::allenamentiSostituiti, ...);   // show the new list
//     m_backup->mostraImport();
#include "json.h"

#include "toolkit/guardia.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

class DatiLite;
namespace tk {
class Dialogo;
class Pagina;
}

class BackupLite : public QObject
{
    Q_OBJECT
public:
    BackupLite(tk::Pagina *pagina, DatiLite &dati);

    QCoro::Task<> _esportaBackupFile();
    void mostraImport();

signals:
    void allenamentiSostituiti();
    void errore(const QString &testo);
    void successo(const QString &testo);

private:
    QCoro::Task<> importaDaFile(tk::Dialogo *dialogo);
    QCoro::Task<> ripristinaTesto(tk::Dialogo *dialogo, QString testo);
    // The trainings become `lista`, saved: `testoErrore` if the save fails, else `dialogo` (while
    // `gd` says it is open) closes and `testoSuccesso` shows.
    QCoro::Task<> ripristina(tk::Dialogo *dialogo, tk::Guardia gd, Json lista, QString testoErrore,
                             QString testoSuccesso);

    tk::Pagina *m_pagina;
    DatiLite &m_dati;
};
