#include "ricezione_a_fette.h"

#include <QCryptographicHash>
#include <algorithm>

namespace srv {

namespace {

QByteArray impronta(const QByteArray &testo) { return QCryptographicHash::hash(testo, QCryptographicHash::Sha256); }

} // namespace

void RicezioneAFette::faiPosto()
{
    if (qsizetype(m_voci.size()) < m_inCorsoMassimi || m_voci.empty())
        return;
    auto scelta = m_voci.end();
    for (auto it = m_voci.begin(); it != m_voci.end(); ++it) {
        if (scelta == m_voci.end() || (it->second.salvato && !scelta->second.salvato)
            || (it->second.salvato == scelta->second.salvato && it->second.uso < scelta->second.uso))
            scelta = it;
    }
    m_voci.erase(scelta);
}

bool RicezioneAFette::ricevi(qint64 id, const QString &nome, qint64 numero, qint64 totale, const QByteArray &base64,
                             const std::function<bool(const QByteArray &)> &salva)
{
    // More slices than the largest file needs are refused before any size is computed.
    const qint64 fetteMassime = std::max<qint64>(1, (m_byteMassimi + bytePerFetta - 1) / bytePerFetta);
    if (numero < 1 || totale < 1 || totale > fetteMassime || numero > totale || base64.size() > caratteriPerFetta)
        return false;
    const Chiave chiave{id, nome};
    auto it = m_voci.find(chiave);
    if (it != m_voci.end() && it->second.salvato) {
        if (numero == it->second.totale && totale == it->second.totale && impronta(base64) == it->second.ultima) {
            it->second.uso = ++m_contatore;
            return true;   // the last slice again: the file is stored
        }
        if (numero != 1)
            return false;
        m_voci.erase(it);   // the same name sent anew
        it = m_voci.end();
    }
    // The slice last added sent again: the same text is a resend, a different first
    // slice starts the file again, any other different slice is refused, and so is any
    // older slice: its bytes are already joined and cannot be told from others.
    QByteArray improntaFetta;
    if (it != m_voci.end() && numero == it->second.prossima - 1 && totale == it->second.totale) {
        improntaFetta = impronta(base64);
        if (improntaFetta == it->second.ultima) {
            it->second.uso = ++m_contatore;
            return true;
        }
        if (numero != 1)
            return false;
    }
    // A first slice starts the file again, unless it is the first slice resent.
    if (numero == 1) {
        if (it == m_voci.end())
            faiPosto();
        it = m_voci.insert_or_assign(chiave, Voce{1, totale}).first;
    }
    if (it == m_voci.end())
        return false;
    Voce &v = it->second;
    v.uso = ++m_contatore;
    if (numero != v.prossima || totale != v.totale)
        return false;
    auto decodifica = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    // Every slice but the last is whole: its full text and its full bytes (no padding).
    if (!decodifica
        || (numero < totale && (base64.size() != caratteriPerFetta || decodifica.decoded.size() != bytePerFetta))
        || v.dati.size() + decodifica.decoded.size() > m_byteMassimi) {
        m_voci.erase(it);
        return false;
    }
    if (v.dati.isEmpty())
        v.dati.reserve(qMin<qint64>(m_byteMassimi, totale * bytePerFetta));
    v.dati.append(decodifica.decoded);
    ++v.prossima;
    v.ultima = improntaFetta.isEmpty() ? impronta(base64) : improntaFetta;
    if (numero < totale)
        return true;
    if (!salva(v.dati)) {
        m_voci.erase(it);
        return false;
    }
    v.dati = QByteArray();
    v.salvato = true;
    return true;
}

void RicezioneAFette::dimentica(qint64 id)
{
    std::erase_if(m_voci, [id](const auto &voce) { return voce.first.first == id; });
}

void RicezioneAFette::dimentica(qint64 id, const QString &nome) { m_voci.erase({id, nome}); }

} // namespace srv
