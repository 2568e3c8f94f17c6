-- Load-test data for the archive, loaded after tests/fixtures/demo_archive.sql: the attendance button of
-- situation 1 (written whether or not the demo data already has it).
UPDATE OR INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA,
  CONTROLLOTIPOFUNZIONE)
VALUES (1, 'PRESENZE', 1, 'Presenze', 'PRESENZE')
MATCHING (CODICESITUAZIONE, CONTROLLOCODICE);
