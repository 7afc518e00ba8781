-- The kiosk's turns: one row per issued turn, the greatest id is the turn recorded last.
CREATE TABLE IF NOT EXISTS turnos (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  numero VARCHAR(6),
  fecha DATETIME,
  medio VARCHAR(13),
  sucursal VARCHAR(6)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
