#!/usr/bin/env python3
# Writes the seed corpora of the fuzz targets into corpus/<target>/ (run from any folder;
# the files are kept in the repository, this only remakes them).
import base64, json, os, struct

qui = os.path.dirname(os.path.abspath(__file__))


def scrivi(bersaglio, semi):
    cartella = os.path.join(qui, "corpus", bersaglio)
    os.makedirs(cartella, exist_ok=True)
    for nome, dati in semi.items():
        with open(os.path.join(cartella, nome), "wb") as f:
            f.write(dati if isinstance(dati, bytes) else dati.encode())


def frame(t):
    b = t if isinstance(t, bytes) else t.encode()
    return struct.pack(">I", len(b)) + b


b64 = base64.b64encode(b"\xff\xd8\xff\xe0 foto").decode()
vet = json.dumps([[{"codice": "G1", "turni": 2, "partecipi": ["Arco Olimpico Seniores, Stato:⏳", ""]}], [],
                  [{"data": "2026-01-10", "cose_da_fare": "Tiri a 18 m"}], "nota"], ensure_ascii=False)
# The commands with plausible fields, and the role (1..8 the demo club's accounts in order:
# athlete, instructor, competitions, athletes, board, warehouse, accounting, admin) that may send them.
comandi = {
    1: ["get_all", "get_base", "set_vet||" + vet, "set_archi||[]", "set_dp||Telefono||333||1",
        "notifi||Allenamento spostato alle 18", "set_ultimo_aggiornamento_del_client||2026-01-10",
        "get_messaggi_bacheca||0||10||0", "scarica_allegato||1", "get_totale_chunks||1", "scarica_allegato_chunk||1||1",
        "get_dati_allegato_allenamento||1", "get_imagine_allegato_allenamento||1||0", "set_foto_profilo||" + b64,
        "get_foto_profilo", "get_hash_foto_profilo", "get_prestiti_utente", "get_riepilogo_contabile_utente||2026",
        "change_pass||atleta123||nuova123", "exit"],
    2: ["get_allenamenti||100001", "set_allenamenti||100001||[]", "get_allenamenti_publici||100001",
        "get_note_dell_istruttore||100001", "set_note_dell_istruttore||100001||" + base64.b64encode("Nota".encode()).decode(),
        "get_arciere||100001", "get_allegati_allenamenti_propri", "aggiungi_allegato_allenamento||Titolo||Descrizione||[]",
        "modifica_dettagli_allegato_allenamento||1||Titolo||Descrizione||[]", "elimina_allegato_allenamento||1",
        "get_foto_profilo_arciere_for_admin||100001"],
    3: ["aggiungi_gara||100001||G1", "elimina_gara||G1", "get_vet_iscritti_gare", "get_gare_from_arciere||100001",
        "set_gare_from_arciere||100001||[]", "get_iscritti_gare"],
    4: ["get_tessere", "new_arciere||100099||Nuovo||Arciere", "delate_arciere||100099"],
    5: ["aggiungi_messaggio_bacheca||Titolo||Testo||[]", "modifica_messaggio_bacheca||1||Titolo||Testo",
        "elimina_messaggio_bacheca||1", "carica_file_chunk_bacheca||1||a.pdf||1||1||" + b64,
        "elimina_allegato_bacheca||1||a.pdf"],
    6: ["get_inventario", "get_prestiti_magazzino", "get_storico_articolo||1", "crea_prestito||1||100001||2026-01-10||nota",
        "chiudi_prestito||1||2026-01-20", "aggiungi_articolo_magazzino||Arco||Riser 25\"||2||nuovo",
        "carica_file_chunk_magazzino||1||a.jpg||1||1||" + b64, "get_paths_immagini_articolo||1",
        "elimina_foto_magazzino||1||a.jpg", "modifica_articolo_magazzino||1||Arco||Riser||3||usato",
        "elimina_articolo_magazzino||1"],
    7: ["get_anni_contabili", "crea_anno_contabile||2027||Esercizio 2027||100.00||50.00", "elimina_anno_contabile||2027",
        "modifica_saldi_iniziali||2026||10.00||20.00", "get_movimenti_contabili||2026",
        "aggiungi_movimento||2026||2026-01-10||entrata||contanti||12.50||Quote||Quota||100001||",
        "modifica_dettagli_movimento||1||2026-01-10||uscita||banca||5.00||Materiale||Frecce||100001",
        "elimina_movimento||1", "get_categorie_contabili", "get_quote_arcieri||2026",
        "imposta_quota_arciere||2026||100001||Quota annuale||150.00", "modifica_quota_assegnata||1||2026||Quota||120.00",
        "elimina_quota_arciere||2026||100001||Quota", "importa_quote_anno_precedente||2026||2027||x",
        "get_listino_quote", "aggiungi_voce_listino||Quota annuale||150.00", "modifica_voce_listino||1||Quota||160.00||x",
        "elimina_voce_listino||1", "carica_file_chunk||2026||1||r.jpg||1||1||" + b64, "elimina_foto_movimento||1||r.jpg"],
    8: ["get_ruoli", 'set_ruoli||{"Am_":["100002"]}', "reset_password||100001",
        "set_scadenza_certificato_medico_atleta||100001||2027-01-01", "login_admin||100001",
        "update_campi||Telefono||Taglia||x||y||z"],
}
semi = {}
for ruolo, elenco in comandi.items():
    for i, c in enumerate(elenco):
        semi[f"r{ruolo}_{c.split('|')[0]}_{i}"] = bytes([ruolo]) + c.encode()
    semi[f"r{ruolo}_fila"] = bytes([ruolo]) + b"\0".join(c.encode() for c in elenco[:4])
semi["anonimo_login"] = b"\0login_v2||100001||sbagliata\0get_all"
semi["anonimo_altro"] = bytes([0]) + b"get_base\0exit"
semi["atleta_staff"] = bytes([1]) + b"get_ruoli\0delate_arciere||100002\0get_anni_contabili"
# Creating commands under a mark, a copy of one mark, and marks that are refused.
marca = "0123456789abcdef0123456789abcdef"
semi["r7_una_volta"] = bytes([7]) + "\0".join([
    f"una_volta||{marca}||aggiungi_movimento||2026||2026-01-10||entrata||contanti||12.50||Quote||Quota||100001||",
    f"una_volta||{marca}||aggiungi_movimento||2026||2026-01-10||entrata||contanti||12.50||Quote||Quota||100001||",
    f"una_volta||{marca}||get_anni_contabili", "una_volta||corta||notifi||x", f"una_volta||{marca}",
    f"una_volta||{marca}||una_volta||{marca}||notifi||x"]).encode()
semi["r1_una_volta"] = bytes([1]) + f"una_volta||{marca}||notifi||Iscrizione\0una_volta||{marca}||notifi||Iscrizione".encode()
semi["anonimo_una_volta"] = bytes([0]) + f"una_volta||{marca}||notifi||x".encode()
scrivi("comandi", semi)

scrivi("frame", {
    "anonimo": b"\0" + frame("login_v2||100001||sbagliata") + frame("get_base"),
    "login": b"\x01" + frame("get_base") + frame("get_ruoli"),
    "istruttore": b"\x03" + frame("get_allenamenti||100001"),
    "vuoto_e_coda": b"\x01" + frame("") + b"\0\0",
    "utf8_non_valido": b"\x01" + frame(b"\xff\xfeget_all") + frame("exit"),
    "troppo_grande": b"\0" + b"\xff\xff\xff\xff",
    "grande_in_arrivo": b"\x01" + struct.pack(">I", 70000) + b"get_vet" * 3,
    "oltre_anonimo": b"\0" + struct.pack(">I", 2 << 20) + b"x",
    "grande_dopo_il_login": b"\x01" + frame("get_base") + struct.pack(">I", 2 << 20) + b"get_all",
    # Three cards and two anonymous connections holding parts of large frames beside it.
    "con_chi_trattiene": b"\xe1" + frame("get_base") + struct.pack(">I", 2 << 20) + b"get_all",
    "anonimo_con_chi_trattiene": b"\x80" + frame("login_v2||100001||sbagliata"),
})

memorizzato = json.dumps([
    [{"codice": "G1", "turni": 2, "partecipi": ["Arco Olimpico Seniores, Stato:🟢", "d:Arco Nudo Master, Stato:🟢"],
      "stato_disiscrizione": ["", "🟢"]}],
    [], [{"cose_da_fare": "Tiri\n\nAllegat_ijd87:4,"}], "Nota"], ensure_ascii=False)
scrivi("set_vet", {
    "stessa": json.dumps([[{"codice": "G1", "turni": 2, "partecipi": ["Arco Olimpico Seniores, Stato:🟢", "d:Arco Nudo Master, Stato:🟢", ""], "stato_disiscrizione": ["", "🟢"]}], [], [{"data": "2026-01-10", "cose_da_fare": "Tiri a 18 m\n\nAllegat_ijd87:4,7,"}], "Nota dell'istruttore: tenere il gomito alto"], ensure_ascii=False),
    "nuova": json.dumps([[{"codice": "G3", "partecipi": ["Arco Compound Seniores"]}], [], [], "Nota dell'istruttore: tenere il gomito alto"], ensure_ascii=False),
    "cambiata": json.dumps([[{"codice": "G1", "partecipi": ["Arco Nudo Seniores, Stato:🟢"]}], [], [{"cose_da_fare": "Altro"}], "Nota dell'istruttore: tenere il gomito alto"], ensure_ascii=False),
    "vuota": "[]",
    "non_lista": '{"a":1}',
    # Mended: a turn the staff confirmed, sent back empty, shorter or changed, was stored so.
    "confermata_svuotata": memorizzato + "\0" + json.dumps([[{"codice": "G1", "turni": 2, "partecipi": ["", ""], "stato_disiscrizione": []}], [], [], "Nota"], ensure_ascii=False),
    "confermata_tolta_da_lista_corta": memorizzato + "\0" + json.dumps([[{"codice": "G1", "partecipi": []}], [], [], "Nota"], ensure_ascii=False),
    "confermata_riscritta": memorizzato + "\0" + json.dumps([[{"codice": "G1", "partecipi": ["Arco Compound Seniores, Stato:⏳", None]}], [], [{"cose_da_fare": "Altro", "descrizione": "fatto"}], "Nota", 7], ensure_ascii=False),
    "con_calendario": memorizzato + "\0" + json.dumps([[{"codice": "G3", "turni": 40, "partecipi": ["d:x"]}], [], [], ""], ensure_ascii=False) + "\0" + json.dumps({"vet": [[{"codice": "G3", "turni": 2}]]}),
    "memorizzato_proprio": memorizzato + "\0" + json.dumps([[{"codice": "G1", "partecipi": ["Arco Olimpico Seniores, Stato:⏳", "d:Arco Nudo Master, Stato:⏳"], "stato_disiscrizione": ["", "⏳"]}], [], [{"cose_da_fare": "Tiri"}], "Nota"], ensure_ascii=False),
})

scrivi("importo", {n: v for n, v in [("intero", "12"), ("centesimi", "12.50"), ("arrotonda", "0.005"), ("negativo", "-3.2"),
                                   ("segno_piu", "+7"), ("solo_decimali", ".75"), ("spazi", "  4.10 "), ("lungo", "9999999999999.99"),
                                   ("troppo_lungo", "99999999999999"), ("punto", "."), ("doppio_punto", "1.2.3"), ("lettere", "1e5")]})

# Operations of four bytes: file (owner bit 0, name bit 1), slice number, total (bit 7: a 64-bit
# total follows), which text (bits 0-1 content, 2-3 kind, bit 6 a failing save).
def op(chi, num, tot, scelta, totale64=None):
    b = bytes([chi, num & 0xff, tot, scelta])
    return b + (struct.pack(">q", totale64) if totale64 is not None else b"")


scrivi("fette", {
    "tre_in_ordine": op(0, 1, 3, 0) + op(0, 2, 3, 0) + op(0, 3, 3, 0),
    "ripresa": op(0, 1, 2, 1) + op(0, 1, 2, 1) + op(0, 2, 2, 1) + op(0, 2, 2, 1),
    "due_file": op(0, 1, 2, 0) + op(1, 1, 2, 2) + op(0, 2, 2, 0) + op(1, 2, 2, 2),
    "corta_in_mezzo": op(0, 1, 3, 4) + op(0, 2, 3, 0) + op(0, 3, 3, 0),
    "non_base64": op(0, 1, 2, 8) + op(0, 1, 2, 0) + op(0, 2, 2, 0),
    "salvataggio_fallito": op(0, 1, 1, 0x40) + op(0, 1, 1, 0x40),
    "totale_grande": op(0, 1, 0x80, 0, 1 << 40) + op(0, 2, 0x80, 0, 1 << 40),
    "riinviato_uguale": op(2, 1, 1, 3) + op(2, 1, 1, 3) + op(2, 1, 2, 3),
    # Mended: an older slice sent again with other bytes was acknowledged and not stored.
    "fetta_vecchia_riinviata": op(0, 1, 4, 0) + op(0, 2, 4, 0) + op(0, 3, 4, 0) + op(0, 2, 4, 1) + op(0, 4, 4, 0),
    "fetta_vecchia_contata_indietro": op(0, 1, 4, 0) + op(0, 2, 4, 0) + op(0, 3, 4, 0) + op(0, 0xF1, 4, 2) + op(0, 4, 4, 0),
})

scrivi("web", {
    "get": bytes([0, 0]),
    "tre_get": bytes([0, 0, 4, 1, 12, 0]),
    "corpo": bytes([13, 0x52, 12, 0]),
    "lunghezza_storta": bytes([0, 3]),
    "troppo": bytes([0, 5]),
    # Mended: two requests and the start of a third, its empty line in a second write.
    "spezzata_dopo_due": bytes([12, 0, 4, 0, 0, 0, 200]),
    "testa_lf_e_minuscole": bytes([0x60, 0x12, 0x84, 1, 0]),
    # Mended: a field line the HTTP server does not read (no colon, a blank in the name, a
    # continuation first) made it drop the length the guard counted a body by.
    "riga_senza_due_punti": bytes([0, 0x6A, 4, 0]),
    "nome_con_spazio": bytes([0, 0x7A, 4, 0]),
    "continuazione_prima": bytes([0, 0x3A, 4, 0]),
    "continuazione": bytes([0, 0x4A, 4, 0, 5, 0]),
    "righe_vuote_prima": bytes([0, 0x58, 4, 0]),
    # Four writes one after the other, cut inside heads and bodies.
    "quattro_scritture": bytes([0, 0x4A, 0x24, 0x52, 0x84, 0x58, 0x33]),
    "quattro_scritture_con_rifiuto": bytes([0, 0x32, 0x04, 0x6A, 0, 0, 0x95]),
})

# First byte even: typed text; odd: an amount (8 bytes), a way of writing it, more decimals.
def importo(centesimi, modo, altre=0):
    return b"\x01" + struct.pack(">Q", centesimi) + bytes([modo, altre])


scrivi("importo_italiano", {
    "migliaia": b"\0" + "1.234,56".encode(), "virgola": b"\0" + "12,5".encode(), "punto": b"\0" + "12.50".encode(),
    "migliaia_senza_decimali": b"\0" + "1.000.000".encode(), "tre_decimali": b"\0" + "-0,005".encode(),
    "non_letto": b"\0" + "1.2345".encode(), "virgola_poi_punto": b"\0" + "1,234.56".encode(),
    "spazi_e_segno": b"\0" + "  +7 ".encode(),
    "importo_con_migliaia": importo(123456789, 0x02), "importo_oltre_il_limite": importo(10**15, 0x8c, 55),
    "importo_col_punto": importo(99950, 0x29),
})
