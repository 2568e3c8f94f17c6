/*
 * Extends CompanyServer with helpers that insert job orders, order rows, workings and scan-log
 * readings into the archive, and per-user parameters into the user database. Getters read one
 * value back, and Post calls a route as a given user. A zero or empty optional argument is stored
 * as NULL. AddChain and AddEntering build a sequence of readings whose positions run DATO1, DATO2
 * and so on.
 */
#pragma once
// The server with a company archive holding job orders, their rows, vehicles, workings and machines, for
// the job order and work correction routes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/CompanyServer.h"

namespace varnek::test {

class JobOrderServer : public CompanyServer {
 public:
  using CompanyServer::CompanyServer;

  // A per-user parameter of the company (TABPARDO), as the management system stores it.
  void AddUserParameter(int user, const std::string& name, const std::string& value) {
    // Written with PROGRESSIVO 2, while AddUser writes the "Archivio" row with PROGRESSIVO 1.
    ExecSql(Server().UserDatabase(),
            "INSERT INTO TABPARDO (UTENTE, INTESTAZIONE, PARAMETRO, VALORE, PROGRESSIVO) "
            "VALUES (:UTENTE, :DITTA, :PARAMETRO, :VALORE, 2)",
            {{"UTENTE", user}, {"DITTA", kCompany}, {"PARAMETRO", name}, {"VALORE", value}});
  }

  // id 12 gives NDOCUMENTO "12" and INFO3 "P12", with a fixed document date; an empty customer is
  // NULL.
  void AddOrder(int id, const std::string& series, const std::string& customer = "") {
    ExecArchive(
        "INSERT INTO ORDC (ID, SERDOC, NDOCUMENTO, DATADOCUMENTO, CODICECLIENTE, INFO3) "
        "VALUES (:ID, :SERDOC, :NUMERO, '2026-03-04', :CLIENTE, :PREVENTIVO)",
        {{"ID", id},
         {"SERDOC", series},
         {"NUMERO", std::to_string(id)},
         {"CLIENTE", customer.empty() ? SqlValue(nullptr) : SqlValue(customer)},
         {"PREVENTIVO", "P" + std::to_string(id)}});
  }

  // A row with quantity and unit price 1 unless told otherwise; an empty note is NULL.
  void AddRow(int order, int number, const std::string& description, const std::string& note, int quantity = 1,
              int price = 1) {
    ExecArchive(
        "INSERT INTO RIGHEORDC (CODICEDOCUMENTO, NRIGA, DESCRIZIONE, NOTE, QUANTITAINCIFRE, PREZZOUNITARIO) "
        "VALUES (:ORDINE, :NRIGA, :DESCRIZIONE, :NOTE, :QUANTITA, :PREZZO)",
        {{"ORDINE", order},
         {"NRIGA", number},
         {"DESCRIZIONE", description},
         {"NOTE", note.empty() ? SqlValue(nullptr) : SqlValue(note)},
         {"QUANTITA", quantity},
         {"PREZZO", price}});
  }

  // at(0) throws std::out_of_range when no row matches; a NULL note comes back as "".
  std::string RowNoteOf(int order, int number) {
    return Rows("SELECT NOTE FROM RIGHEORDC WHERE CODICEDOCUMENTO=:O AND NRIGA=:N", {{"O", order}, {"N", number}})
        .at(0)
        .at(0);
  }

  void AddWorking(int vehicle, const std::string& code, int machine) {
    // Machine 0 is stored as NULL; any other number is bound as a 64-bit integer.
    ExecArchive("INSERT INTO RET_LAVORAZ (CODICEVEICOLO, CODICE, CODICEMACCHINARIO) VALUES (:V, :C, :M)",
                {{"V", vehicle}, {"C", code}, {"M", machine == 0 ? SqlValue(nullptr) : SqlValue(int64_t{machine})}});
  }

  // Like RowNoteOf, this throws when no working matches and returns "" for a NULL machine.
  std::string WorkingMachineOf(int vehicle, const std::string& code) {
    return Rows("SELECT CODICEMACCHINARIO FROM RET_LAVORAZ WHERE CODICEVEICOLO=:V AND CODICE=:C",
                {{"V", vehicle}, {"C", code}})
        .at(0)
        .at(0);
  }

  // One scan log reading of a user; chain 0 and linked chain 0 are NULL.
  void AddReading(int user, const std::string& input, const std::string& status, const std::string& position, int chain,
                  const std::string& kind, int linked_chain = 0, int flag1 = 0) {
    auto null_if_zero = [](int value) { return value == 0 ? SqlValue(nullptr) : SqlValue(int64_t{value}); };
    auto null_if_empty = [](const std::string& text) { return text.empty() ? SqlValue(nullptr) : SqlValue(text); };
    // The ID comes from the VARNEKLOG_ID generator and DATAORA from the insert time, so readings
    // are ordered by when they were added.
    ExecArchive(
        "INSERT INTO VARNEKLOG (ID, DATAORA, USER_AUTENTICAZ, DATOINPUT, STATUS, CLASS_IN_CATENA, ID_CATENA, "
        "TIPO_CATENA, ID_CATENA_COLL, FLAG1) VALUES (GEN_ID(VARNEKLOG_ID, 1), CURRENT_TIMESTAMP, :UTENTE, :DATO, "
        ":STATUS, :POSIZIONE, :CATENA, :TIPO, :COLLEGATA, :FLAG1)",
        {{"UTENTE", user},
         {"DATO", input},
         {"STATUS", status},
         {"POSIZIONE", position},
         {"CATENA", null_if_zero(chain)},
         {"TIPO", null_if_empty(kind)},
         {"COLLEGATA", null_if_zero(linked_chain)},
         {"FLAG1", null_if_zero(flag1)}});
  }

  // A confirmed chain of a user: one reading per input, DATO1 first.
  void AddChain(int user, const std::vector<std::string>& inputs, int chain, const std::string& kind,
                int linked_chain = 0, int flag1 = 0) {
    // {"A", "B"} gives A at DATO1 and B at DATO2, both CONFERMATO, and both share the chain, kind,
    // linked chain and flag.
    for (size_t i = 0; i < inputs.size(); ++i)
      AddReading(user, inputs[i], "CONFERMATO", "DATO" + std::to_string(i + 1), chain, kind, linked_chain, flag1);
  }

  // The user's entering readings, DATO1 first.
  void AddEntering(int user, const std::vector<std::string>& inputs) {
    // These readings are ENTRANTE with chain and kind NULL, because 0 and "" both map to NULL in
    // AddReading.
    for (size_t i = 0; i < inputs.size(); ++i)
      AddReading(user, inputs[i], "ENTRANTE", "DATO" + std::to_string(i + 1), 0, "");
  }

  nlohmann::json Post(const std::string& route, nlohmann::json body, int user = 1) {
    // Overwrites any UtenteId or Ditta already present in the body.
    body["UtenteId"] = user;
    body["Ditta"] = kCompany;
    HttpReply reply = Server().Post(route, body.dump());
    // EXPECT_EQ records a failure but does not stop the test, so the body of a non-200 reply is
    // still parsed as JSON.
    EXPECT_EQ(reply.status, 200) << route << ": " << reply.body;
    return reply.Json();
  }
};

}  // namespace varnek::test
