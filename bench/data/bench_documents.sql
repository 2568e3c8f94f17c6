-- Document search bench, run after the archive schema and the 100,000 delivery notes are in: the numbering
-- line and document type of the search, and the indexes a management-system archive keeps on the columns the
-- search filters and orders by. The line leads each index (every search names its line); date, number and ID
-- follow in the page order, so that a page in date order reads the index instead of sorting the line.
INSERT INTO LINEE (NOME, TIPO) VALUES ('DDC', 'DDT');
INSERT INTO LINEE (NOME, TIPO) VALUES ('DDX', 'DDT');
INSERT INTO TIPIDOC (TIPODOCUMENTO, LINEA, COLLEGATOACLIOFOR) VALUES ('VENDITA', 'DDC', 'C');
CREATE INDEX IDX_DDT_LINEA_DATA ON DDT (LINEA, DATADOCUMENTO, NDOCUMENTO, ID);
CREATE DESCENDING INDEX IDX_DDT_LINEA_DATA_DESC ON DDT (LINEA, DATADOCUMENTO, NDOCUMENTO, ID);
