#pragma once
// The record an editor's files go under, made once: `creaRecord` sends its creation and
// reads the id back; `RecordUnaVolta` keeps that id, so a retried save never makes a
// second record and a later one sends only the fields that changed.
//
//     RecordUnaVolta m_record;                                   // a member of the editor
//     const RecordCreato r = co_await m_record.salva(crea, {titolo, testo}, [=](qint64 id) { ... });
//     if (!r.id) ...   // r.causa says why; r.connessione: the channel failed
#include "comando.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The record the files go under, created by `comando` (sent once; a retry reuses the
// id): the id the server answered, a whole number of at least 1, or why there is none
// (the call's error, `connessione` when the channel failed).
struct RecordCreato
{
    std::optional<qint64> id;
    QString causa;
    bool connessione = false;
};
QCoro::Task<RecordCreato> creaRecord(Comando comando);

// An editor's record, made once: the first `salva` creates it with `crea`; a later one sends
// `modifica(id)` only when `campi` differ from those the server took (a reply other than
// "ok" is a failure), or nothing without `modifica`. A failure leaves the id as it was, so a
// retry never makes a second record. A creation that failed on the channel (its reply
// lost: the server may have made the record) is sent again as it was, under its mark, by
// the next `salva`: the server answers with the record it made, or makes it then; fields
// changed meanwhile follow through `modifica`.
class RecordUnaVolta
{
public:
    std::optional<qint64> id() const { return m_stato->id; }
    QCoro::Task<RecordCreato> salva(Comando crea, QStringList campi, std::function<Comando(qint64)> modifica = {});

private:
    struct Stato
    {
        std::optional<qint64> id;
        QStringList campi;   // as the server holds them
        std::optional<Comando> inSospeso;   // the creation whose reply was lost
        QStringList campiInSospeso;         // the fields it carries
    };
    // Shared with a save on its way, which may outlive the page.
    std::shared_ptr<Stato> m_stato = std::make_shared<Stato>();
};
