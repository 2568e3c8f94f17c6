-- Load-test data for the user database, loaded after tests/fixtures/demo_user.sql: 1000 operators whose
-- user names OP0001..OP1000 are the badges scanned by the attendance scenario (codes 1001..2000).
INSERT INTO UTENTI (CODICE, NOMEUTENTE, PWDUTENTE, DESCRIZIONE, INFO2, DITTA)
WITH RECURSIVE N AS (SELECT 1 AS I FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < 1000)
SELECT 1000 + I, 'OP' || LPAD(I, 4, '0'), 'op', 'Operatore di prova', '1', 'DEMO SRL' FROM N;
