// Owned by Velmora. The API's database connection (MySQL). Its settings come from api/.env,
// which Velmora rewrites when the connection changes in the studio; the file is read from the
// API's own folder, whatever folder the API is started from.
import { fileURLToPath } from 'node:url';
import dotenv from 'dotenv';
import { Sequelize } from 'sequelize';

dotenv.config({ path: fileURLToPath(new URL('../.env', import.meta.url)), quiet: true });

const env = process.env;

const sequelize = new Sequelize(env.DB_NAME || '', env.DB_USER || 'root', env.DB_PASSWORD || undefined, {
  host: env.DB_HOST || 'localhost',
  port: Number(env.DB_PORT) || 3306,
  dialect: 'mysql',
  // DB_LOG=true prints every SQL statement to the console.
  logging: env.DB_LOG === 'true' ? console.log : false,
  define: { timestamps: false },
  pool: { max: 10, min: 0, idle: 10000 },
});

export default sequelize;
